#pragma once

#include "storage/Repository.h"

class ConnectorRepository : public Repository
{
public:
    using Repository::Repository;
};
