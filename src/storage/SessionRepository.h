#pragma once

#include "storage/Repository.h"

class SessionRepository : public Repository
{
public:
    using Repository::Repository;
};
