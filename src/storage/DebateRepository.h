/*
 * Debate storage type; it inherits Repository's constructors and adds no queries.
 */
#pragma once

#include "storage/Repository.h"

class DebateRepository : public Repository
{
public:
    using Repository::Repository;
};
