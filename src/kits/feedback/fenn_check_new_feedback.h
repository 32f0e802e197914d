#pragma once
/// Asks the feedback service, without any screen, whether the user has replies not yet read, for a badge.

#include "platform/ui/weak.h"

#include <QString>
#include <memory>
#include <optional>

namespace feedback {

class NewFeedbackDelegate : public virtual ui::Referable {
public:
    virtual ~NewFeedbackDelegate() = default;
    virtual void notifyHasNewFeedback(bool hasNew) = 0;
};

class FennCheckNewFeedback {
public:
    /// The defaults key that, holding the number 1000, turns the check off.
    static constexpr const char* SwitchKey = "sendFennfeedback";
    static constexpr int SwitchedOff = 1000;

    /// The delegate is held weakly; the checker's requests end with the checker.
    explicit FennCheckNewFeedback(NewFeedbackDelegate* delegate);
    ~FennCheckNewFeedback();
    FennCheckNewFeedback(const FennCheckNewFeedback&) = delete;
    FennCheckNewFeedback& operator=(const FennCheckNewFeedback&) = delete;

    /// Answers NO at once (on this thread) when switched off or not registered; otherwise later on the main
    /// queue, or not at all when no reply comes.
    void requestHasNewFeedback(const std::optional<QString>& userID);
    void requestNewFeedback();

    NewFeedbackDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(NewFeedbackDelegate* delegate) { delegate_ = delegate; }

    /// The address of the check for a stored identity and an optional uid, each value escaped.
    static QString requestUrl(const QVariantMap& identity, const std::optional<QString>& userID);
    /// YES only for a JSON object with "errno" the number 0 and "newmsg" of integer value 1.
    static bool answerFor(const QByteArray& body);

private:
    void answer(bool hasNew);

    ui::Weak<NewFeedbackDelegate> delegate_;
    std::optional<QString> userID_;
    struct Requests;
    std::unique_ptr<Requests> requests_;
};

} // namespace feedback
