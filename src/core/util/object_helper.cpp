#include "core/util/object_helper.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/timer.h"

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

template <class T> T clampedFromReal(double real)
{
    if (std::isnan(real)) {
        return 0;
    }
    if (real <= static_cast<double>(std::numeric_limits<T>::min())) {
        return std::numeric_limits<T>::min();
    }
    if (real >= static_cast<double>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(real);
}

} // namespace

std::optional<ParsedNumber> parseNumberText(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!shape.match(text).hasMatch()) {
        return std::nullopt;
    }
    ParsedNumber number;
    number.real = QStringView(text).toDouble();
    bool ok = false;
    const QString digits = text.startsWith(u'+') ? text.mid(1) : text;
    if (const qint64 whole = digits.toLongLong(&ok); ok) {
        number.whole = whole;
        number.unsignedWhole = static_cast<std::uint64_t>(whole);
    } else if (const quint64 big = digits.toULongLong(&ok); ok) {
        number.unsignedWhole = big;
        number.whole = std::numeric_limits<std::int64_t>::max(); // beyond it: the end of the signed range
    }
    return number;
}

bool isNumberVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

namespace {

/// A number's or a number text's value as signed 64 bits, or none for anything else.
std::optional<std::int64_t> wholeValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        const auto number = parseNumberText(value.toString());
        if (!number) {
            return 0;
        }
        return number->whole ? *number->whole : clampedFromReal<std::int64_t>(number->real);
    }
    if (!isNumberVariant(value)) {
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        return static_cast<std::int64_t>(
            std::min<quint64>(value.toULongLong(), std::numeric_limits<std::int64_t>::max()));
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        return clampedFromReal<std::int64_t>(value.toDouble());
    }
    return value.toLongLong();
}

} // namespace

std::int32_t intValueWithDefault(const QVariant& value)
{
    // A number beyond 32 bits keeps its sign at the end of the range; cut to 32 bits it would read as another number
    // (2^32 as 0, a success).
    return clampedToInt32(wholeValue(value).value_or(0));
}

std::int32_t clampedToInt32(std::int64_t whole)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(whole, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::int32_t int32ValueOrZero(const QVariant& value)
{
    const std::int64_t whole = wholeValue(value).value_or(0);
    return whole == clampedToInt32(whole) ? static_cast<std::int32_t>(whole) : 0;
}

std::uint64_t unsignedLongLongValueWithDefault(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        const auto number = parseNumberText(value.toString());
        if (!number) {
            return 0;
        }
        return number->unsignedWhole ? *number->unsignedWhole : clampedFromReal<std::uint64_t>(number->real);
    }
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        return value.toULongLong();
    }
    return static_cast<std::uint64_t>(wholeValue(value).value_or(0));
}

std::int64_t longLongValueWithDefault(const QVariant& value)
{
    return static_cast<std::int64_t>(unsignedLongLongValueWithDefault(value));
}

bool boolValueWithDefault(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        const auto number = parseNumberText(value.toString());
        return number && number->real != 0;
    }
    if (!isNumberVariant(value)) {
        return false;
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        return value.toDouble() != 0;
    }
    return value.toULongLong() != 0;
}

bool NSObjectHelper::onlyOneObjIsNil(const QVariant& first, const QVariant& second)
{
    return first.isValid() != second.isValid();
}

std::optional<QMap<QString, QString>> parameters(const QUrl& url)
{
    if (!url.hasQuery()) {
        return std::nullopt;
    }
    QMap<QString, QString> found;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& piece : query.split(u'&')) {
        const QStringList parts = piece.split(u'=');
        if (parts.size() == 2) {
            found.insert(parts.at(0), parts.at(1));
        }
    }
    return found;
}

std::optional<QString> parameterForKey(const QUrl& url, const QString& key)
{
    const auto all = parameters(url);
    if (!all || !all->contains(key)) {
        return std::nullopt;
    }
    return all->value(key);
}

BlockHandle performBlock(std::function<void()> block, double delaySeconds)
{
    BlockHandle handle;
    if (!block) {
        return handle;
    }
    handle.cancelled_ = std::make_shared<bool>(false);
    const auto delay = std::chrono::nanoseconds(static_cast<std::int64_t>(std::max(0.0, delaySeconds) * 1e9));
    auto timer = platform::Timer::after(delay, [cancelled = handle.cancelled_, block = std::move(block)] {
        if (!*cancelled) {
            block();
        }
    });
    timer.detach();
    return handle;
}

BlockHandle performBlock(std::function<void(const QVariant&)> block, const QVariant& object, double delaySeconds)
{
    if (!block) {
        return {};
    }
    return performBlock([block = std::move(block), object] { block(object); }, delaySeconds);
}

void cancelBlock(const BlockHandle& handle)
{
    if (handle.cancelled_) {
        *handle.cancelled_ = true;
    }
}
