// A progress display that remembers what the update operations showed: every
// call in order, and the latest text of each row and the latest bar position.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>
#include "updater/ui/progress_display.h"

namespace testing_support {

class CRecordingDisplay : public CProgressDisplay {
public:
    struct RowWrite {
        DisplayList list;
        int row;
        std::wstring text;
    };

    void SetRowText(DisplayList list, int row, const std::wstring& text) override;
    void SetBarPos(int pos) override;

    // The latest text of a row; empty when it was never written.
    std::wstring Row(DisplayList list, int row) const;
    // The latest position; -1 when it was never set.
    int Bar() const { return bar_positions.empty() ? -1 : bar_positions.back(); }

    std::vector<RowWrite> row_writes;
    std::vector<int> bar_positions;

private:
    std::map<std::pair<DisplayList, int>, std::wstring> rows_;
};

}  // namespace testing_support
