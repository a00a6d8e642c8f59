#pragma once

#include "storage/Repository.h"

class MessageRepository : public Repository
{
public:
    using Repository::Repository;
};
