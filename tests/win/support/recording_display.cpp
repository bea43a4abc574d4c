#include "tests/win/support/recording_display.h"

#include <windows.h>

namespace testing_support {

void CRecordingDisplay::SetRowText(DisplayList list, int row, const std::wstring& text) {
    row_writes.push_back({list, row, text});
    rows_[{list, row}] = text;
}

void CRecordingDisplay::SetBarPos(int pos) { bar_positions.push_back(pos); }

int CRecordingDisplay::ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned int type) {
    messages.push_back({text, caption, type});
    if (answers.empty()) return IDOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

void CRecordingDisplay::StartTimer(unsigned int timer_id, unsigned int period_ms) {
    timers_started.emplace_back(timer_id, period_ms);
}

std::wstring CRecordingDisplay::Row(DisplayList list, int row) const {
    auto it = rows_.find({list, row});
    return it == rows_.end() ? std::wstring() : it->second;
}

}  // namespace testing_support
