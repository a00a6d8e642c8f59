#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every error family. `description()` is the exact user-facing text.
class Error : public std::exception
{
public:
    ~Error() override = default;
    virtual QString description() const = 0;
    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};
