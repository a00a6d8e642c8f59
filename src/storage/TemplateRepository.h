/*
 * Declares a repository that has only the base Repository's members.
 */
#pragma once

#include "storage/Repository.h"

class TemplateRepository : public Repository
{
public:
    using Repository::Repository;
};
