#include "core/transfer/trans_operation_base.h"

#include "core/data/trans_file_model.h"

std::shared_ptr<TransFileModel> TransOperationBase::transFile() const
{
    std::lock_guard lock(mutex_);
    return transFile_;
}

void TransOperationBase::setTransFile(std::shared_ptr<TransFileModel> file)
{
    std::lock_guard lock(mutex_);
    transFile_ = std::move(file);
}

void TransOperationBase::setTransStartBlock(StartBlock block)
{
    std::lock_guard lock(mutex_);
    start_ = std::move(block);
}

void TransOperationBase::setTransProgressBlock(ProgressBlock block)
{
    std::lock_guard lock(mutex_);
    progress_ = std::move(block);
}

void TransOperationBase::setTransDoneBlock(DoneBlock block)
{
    std::lock_guard lock(mutex_);
    done_ = std::move(block);
}

void TransOperationBase::callStart(const QVariant& argument) const
{
    StartBlock block;
    {
        std::lock_guard lock(mutex_);
        block = start_;
    }
    if (block) {
        block(argument);
    }
}

void TransOperationBase::callProgress(std::int64_t done, std::int64_t total, std::int64_t added) const
{
    ProgressBlock block;
    {
        std::lock_guard lock(mutex_);
        block = progress_;
    }
    if (block) {
        block(done, total, added);
    }
}

bool TransOperationBase::callDoneOnce(const QVariant& result, const QVariant& extra)
{
    if (doneCalled_.exchange(true)) {
        return false;
    }
    DoneBlock block;
    {
        std::lock_guard lock(mutex_);
        block = done_;
    }
    if (block) {
        block(result, extra);
    }
    return true;
}
