#pragma once

#include "storage/Repository.h"

class ProcessLogRepository : public Repository
{
public:
    using Repository::Repository;
};
