#pragma once
/// The base of every transfer operation: the row it works on and the start, progress and done blocks.

#include "platform/runtime/operation_queue.h"

#include <QVariant>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TransFileModel;

class TransOperationBase : public platform::Operation {
public:
    using StartBlock = std::function<void(const QVariant&)>;
    using ProgressBlock = std::function<void(std::int64_t done, std::int64_t total, std::int64_t added)>;
    using DoneBlock = std::function<void(const QVariant& result, const QVariant& extra)>;

    std::shared_ptr<TransFileModel> transFile() const;
    void setTransFile(std::shared_ptr<TransFileModel> file);

    void setTransStartBlock(StartBlock block);
    void setTransProgressBlock(ProgressBlock block);
    void setTransDoneBlock(DoneBlock block);

    bool isSuspended() const { return suspended_.load(); }
    virtual void setSuspended(bool suspended) { suspended_.store(suspended); }

protected:
    bool isAsynchronous() const override { return true; }

    void callStart(const QVariant& argument) const;
    void callProgress(std::int64_t done, std::int64_t total, std::int64_t added) const;
    /// Calls the done block at most once in the operation's life; false when it was called before.
    bool callDoneOnce(const QVariant& result, const QVariant& extra);
    /// True for the first caller only: the one path that may report and finish.
    bool claimEnd() { return !ended_.exchange(true); }
    bool hasEnded() const { return ended_.load(); }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<TransFileModel> transFile_;
    StartBlock start_;
    ProgressBlock progress_;
    DoneBlock done_;
    std::atomic_bool suspended_{false};
    std::atomic_bool ended_{false};
    std::atomic_bool doneCalled_{false};
};
