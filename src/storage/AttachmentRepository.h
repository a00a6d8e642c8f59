#pragma once

#include "storage/Repository.h"

class AttachmentRepository : public Repository
{
public:
    using Repository::Repository;
};
