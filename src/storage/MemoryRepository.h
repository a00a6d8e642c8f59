#pragma once

#include "storage/Repository.h"

class MemoryRepository : public Repository
{
public:
    using Repository::Repository;
};
