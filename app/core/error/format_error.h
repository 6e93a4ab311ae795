#pragma once

// An answer of the backend that has the wrong shape for what was asked. Not
// a member of the application exception family: screens word it as a
// failure of their own ("Unexpected reply: …" or their generic failure text).

#include <QString>

#include <stdexcept>

namespace vo {

class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace vo
