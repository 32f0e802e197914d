#pragma once
/// Small helpers every feedback screen shares: artwork by name, percent escaping, image cuts, days and reply values.

#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace feedback {

class FennUtils {
public:
    /// The kit's artwork by file name ("fenn_reddot.png"); null when the name is empty or no such artwork exists.
    static ui::Image getImageWithName(const QString& name);
    /// UTF-8 bytes with every byte but letters, digits and "-_.~" escaped in upper-case hex.
    static QString encodeToPercentEscapeString(const QString& text);
    /// "+" becomes a space, then the escapes are decoded; an escape that is no valid UTF-8 gives nothing.
    static std::optional<QString> decodeFromPercentEscapeString(const QString& text);
    /// A new bitmap of the image's size times `factor`, at scale 1.
    static ui::Image scaleImage(const ui::Image& image, float factor);
    /// The rectangle (in the upright picture's pixels) cut out as a new image.
    static ui::Image getSubImage(const ui::Rect& rect, const ui::Image& image);
    /// Same day, month and year in the local calendar.
    static bool isSameDay(const QDateTime& date1, const QDateTime& date2);
};

// Reply values arrive untyped: these read them the way the screens need them.

/// Texts as they are, numbers in decimal, anything else (null included) empty.
QString replyText(const QVariant& value);
/// A number by its value; a text as true when its first non-blank character is y, t or a digit 1-9.
bool replyFlag(const QVariant& value);
/// The integer value of a number or a numeric text; 0 otherwise.
qint64 replyInteger(const QVariant& value);
/// The entries of an array that are objects; anything that is no array gives none.
QVariantList replyEntries(const QVariant& value);
/// A "time" field in milliseconds since 1970 as a date; none when it is no number.
std::optional<QDateTime> replyMoment(const QVariant& value);
/// Milliseconds since 1970 read at full precision from a text or number.
double replyMilliseconds(const QVariant& value);

} // namespace feedback
