#pragma once

#include "storage/Repository.h"

class AgentRepository : public Repository
{
public:
    using Repository::Repository;
};
