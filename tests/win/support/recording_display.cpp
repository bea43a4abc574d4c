#include "tests/win/support/recording_display.h"

namespace testing_support {

void CRecordingDisplay::SetRowText(DisplayList list, int row, const std::wstring& text) {
    row_writes.push_back({list, row, text});
    rows_[{list, row}] = text;
}

void CRecordingDisplay::SetBarPos(int pos) { bar_positions.push_back(pos); }

std::wstring CRecordingDisplay::Row(DisplayList list, int row) const {
    auto it = rows_.find({list, row});
    return it == rows_.end() ? std::wstring() : it->second;
}

}  // namespace testing_support
