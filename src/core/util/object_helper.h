#pragma once
/// Lenient reading of loose reply values, a nil test for pairs, URL query parameters and cancellable
/// delayed calls on the main queue.

#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

/// A number read from text by the default number rules: an optional sign, digits and an optional
/// fraction, nothing else. Whole numbers keep all 64 bits.
struct ParsedNumber {
    std::optional<std::int64_t> whole;
    std::optional<std::uint64_t> unsignedWhole;
    double real = 0;
};
std::optional<ParsedNumber> parseNumberText(const QString& text);

/// Texts are read as numbers (0 when they do not read as one); numbers give their value; anything else 0. A whole
/// number beyond 32 bits gives the end of the range on its side, never the number its low bits spell.
std::int32_t intValueWithDefault(const QVariant& value);
/// A whole number at the end of the 32-bit range on its side when it lies beyond: what a count that the app adds to
/// (a like, its own tasks) becomes, so that the sum never wraps.
std::int32_t clampedToInt32(std::int64_t whole);
/// A whole number read as intValueWithDefault reads it when it fits 32 bits; beyond them 0, as a missing value gives:
/// what a field that names a kind, a year or a marker holds, where no end of the range is a sound value.
std::int32_t int32ValueOrZero(const QVariant& value);
std::uint64_t unsignedLongLongValueWithDefault(const QVariant& value);
std::int64_t longLongValueWithDefault(const QVariant& value);
/// A non-zero number is true; words such as "YES" are not numbers and give false.
bool boolValueWithDefault(const QVariant& value);

/// Whether a loose value holds a number (as opposed to a text or anything else).
bool isNumberVariant(const QVariant& value);

class NSObjectHelper {
public:
    /// Exactly one of the two is absent.
    static bool onlyOneObjIsNil(const QVariant& first, const QVariant& second);
};

/// The query of a URL as name to value: pieces with exactly one "=", later names replacing earlier ones,
/// nothing decoded. None without a query.
std::optional<QMap<QString, QString>> parameters(const QUrl& url);
std::optional<QString> parameterForKey(const QUrl& url, const QString& key);

/// Cancels a delayed call made by performBlock; an empty handle stands for no call.
class BlockHandle {
public:
    BlockHandle() = default;
    explicit operator bool() const { return cancelled_ != nullptr; }

private:
    friend BlockHandle performBlock(std::function<void()> block, double delaySeconds);
    friend void cancelBlock(const BlockHandle& handle);
    std::shared_ptr<bool> cancelled_; // read and written on the main queue only
};

/// Runs `block` on the main queue after the delay, never inside this call. An empty block gives an empty
/// handle. The block must not reach an owner that may be gone by then, unless the owner cancels it.
BlockHandle performBlock(std::function<void()> block, double delaySeconds);
/// Holds `object` until the call and passes it to the block.
BlockHandle performBlock(std::function<void(const QVariant&)> block, const QVariant& object, double delaySeconds);
/// Keeps a pending call from running; call it on the main queue. An empty handle is ignored.
void cancelBlock(const BlockHandle& handle);
