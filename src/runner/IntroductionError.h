#pragma once

#include "common/Error.h"

#include <QString>

// The failures of generating an agent's self-introduction.
class IntroductionError : public Error
{
public:
    enum class Case { cliFailed, apiFailed, connectorNotFound, timeout, emptyResponse, notAvailable, stopped };

    static IntroductionError cliFailed(const QString &detail)
    {
        return IntroductionError(Case::cliFailed, detail);
    }
    static IntroductionError apiFailed(const QString &detail)
    {
        return IntroductionError(Case::apiFailed, detail);
    }
    static IntroductionError connectorNotFound() { return IntroductionError(Case::connectorNotFound); }
    // `lastErrorLine`: what the tool last wrote to standard error, shown after the text.
    static IntroductionError timeout(const QString &lastErrorLine = {})
    {
        return IntroductionError(Case::timeout, lastErrorLine);
    }
    static IntroductionError emptyResponse() { return IntroductionError(Case::emptyResponse); }
    static IntroductionError notAvailable() { return IntroductionError(Case::notAvailable); }
    // The run was stopped before it finished; whatever it printed is no introduction.
    static IntroductionError stopped() { return IntroductionError(Case::stopped); }

    Case errorCase() const { return m_case; }
    QString description() const override;

private:
    explicit IntroductionError(Case errorCase, QString detail = {})
        : m_case(errorCase)
        , m_detail(std::move(detail))
    {
    }

    Case m_case;
    QString m_detail;
};
