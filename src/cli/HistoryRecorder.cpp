/*
 * Opens the history store for a transfer command and passes entries on to it; without a store,
 * record drops them.
 */
#include "cli/HistoryRecorder.h"

#include "history/HistoryLocation.h"
#include "transfer/PrintableText.h"

#include <utility>

namespace vantrope::cli {

HistoryRecorder::HistoryRecorder(bool enabled, std::function<void(const std::string& line)> warn)
{
    if (!enabled)
        return;
    const std::string path = historyPath();
    if (path.empty()) {
        warn("history not recorded: no home folder to keep it in");
        return;
    }
    HistoryStoreHooks hooks;
    // The hook takes warn over, so nothing later in the constructor may call it; the store may
    // call the hook after the constructor returns.
    hooks.unusable = [warn = std::move(warn)](const std::string& reason) {
        warn("history not recorded: " + printableText(reason, 1000));
    };
    store_ = std::make_unique<HistoryStore>(path, std::move(hooks));
}

void HistoryRecorder::record(HistoryEntry entry)
{
    if (store_)
        store_->record(std::move(entry));
}

} // namespace vantrope::cli
