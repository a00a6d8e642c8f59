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

    // The user-facing text of any exception: an Error's description, else what() as UTF-8.
    static QString describe(const std::exception &error);

private:
    mutable QByteArray m_what;
};
