#include "kits/passport/toka_login_model.h"

namespace passport {

namespace {

struct Field {
    const char* name;
    QString TokaLoginModel::*member;
};

constexpr Field Fields[] = {
    {"uname", &TokaLoginModel::uname},
    {"dovez", &TokaLoginModel::dovez},
    {"ptoken", &TokaLoginModel::ptoken},
    {"stoken", &TokaLoginModel::stoken},
    {"displayname", &TokaLoginModel::displayname},
    {"uid", &TokaLoginModel::uid},
    {"oauthType", &TokaLoginModel::oauthType},
    {"app", &TokaLoginModel::app},
    {"os_headImgURLString", &TokaLoginModel::os_headImgURLString},
};

QString textOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    default:
        return {};
    }
}

} // namespace

QVariantMap TokaLoginModel::toDictionary() const
{
    QVariantMap dictionary;
    for (const auto& field : Fields) {
        dictionary.insert(QString::fromLatin1(field.name), this->*field.member);
    }
    return dictionary;
}

void TokaLoginModel::readDictionary(const QVariantMap& dictionary)
{
    for (const auto& field : Fields) {
        this->*field.member = textOf(dictionary.value(QString::fromLatin1(field.name)));
    }
}

TokaLoginModel TokaLoginModel::fromDictionary(const QVariantMap& dictionary)
{
    TokaLoginModel model;
    model.readDictionary(dictionary);
    return model;
}

} // namespace passport
