#include "platform/net/http_headers.h"

#include <QStringList>

#include <algorithm>

namespace platform {

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void HttpHeaders::set(const QString& name, const QString& value)
{
    remove(name);
    fields_.emplace_back(name, value);
}

void HttpHeaders::add(const QString& name, const QString& value)
{
    fields_.emplace_back(name, value);
}

void HttpHeaders::remove(const QString& name)
{
    std::erase_if(fields_, [&](const Field& field) { return sameName(field.first, name); });
}

bool HttpHeaders::contains(const QString& name) const
{
    return std::any_of(fields_.begin(), fields_.end(), [&](const Field& field) { return sameName(field.first, name); });
}

std::optional<QString> HttpHeaders::value(const QString& name) const
{
    for (const auto& [key, value] : fields_) {
        if (sameName(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

QStringList HttpHeaders::values(const QString& name) const
{
    QStringList found;
    for (const auto& [key, value] : fields_) {
        if (sameName(key, name)) {
            found.append(value);
        }
    }
    return found;
}

QVariantMap HttpHeaders::toMap() const
{
    QVariantMap map;
    std::vector<QString> spellings; // the first spelling of each name, under which its values gather
    for (const auto& [key, value] : fields_) {
        const auto known = std::find_if(spellings.begin(), spellings.end(),
                                        [&](const QString& spelling) { return sameName(spelling, key); });
        if (known == spellings.end()) {
            spellings.push_back(key);
            map.insert(key, value);
        } else {
            map.insert(*known, QString(map.value(*known).toString() + QStringLiteral(", ") + value));
        }
    }
    return map;
}

} // namespace platform
