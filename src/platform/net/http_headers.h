#pragma once
/// HTTP header fields in their order, looked up by name without regard to case.

#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

namespace platform {

class HttpHeaders {
public:
    using Field = std::pair<QString, QString>;

    /// Replaces every field of that name with one.
    void set(const QString& name, const QString& value);
    /// Adds a field, keeping others of the same name (Set-Cookie).
    void add(const QString& name, const QString& value);
    void remove(const QString& name);

    bool contains(const QString& name) const;
    /// The first value of that name.
    std::optional<QString> value(const QString& name) const;
    QStringList values(const QString& name) const;

    const std::vector<Field>& fields() const { return fields_; }
    bool isEmpty() const { return fields_.empty(); }
    /// As a dictionary: one entry per name under its first spelling, the values of every spelling joined with
    /// ", " (Set-Cookie too). The dictionary's own keys are case-sensitive: look names up through HttpHeaders.
    QVariantMap toMap() const;

private:
    std::vector<Field> fields_;
};

} // namespace platform
