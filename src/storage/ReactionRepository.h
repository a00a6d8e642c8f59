#pragma once

#include "storage/Repository.h"

class ReactionRepository : public Repository
{
public:
    using Repository::Repository;
};
