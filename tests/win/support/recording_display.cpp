#include "tests/win/support/recording_display.h"

#include <windows.h>

namespace testing_support {

void CRecordingDisplay::SetRowText(DisplayList list, int row, const std::wstring& text) {
    std::lock_guard<std::mutex> hold(lock_);
    row_writes.push_back({list, row, text});
    rows_[{list, row}] = text;
}

void CRecordingDisplay::SetBarPos(int pos) {
    std::lock_guard<std::mutex> hold(lock_);
    bar_positions.push_back(pos);
}

int CRecordingDisplay::ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned int type) {
    return Answer({text, caption, type, true});
}

int CRecordingDisplay::ShowOwnerlessMessage(const std::wstring& text, const std::wstring& caption, unsigned int type) {
    return Answer({text, caption, type, false});
}

int CRecordingDisplay::Answer(Message message) {
    std::lock_guard<std::mutex> hold(lock_);
    messages.push_back(std::move(message));
    if (answers.empty()) return IDOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

void CRecordingDisplay::PostClose() {
    std::lock_guard<std::mutex> hold(lock_);
    ++close_posts;
}

void CRecordingDisplay::EnableButton(int control_id, bool enable) {
    std::lock_guard<std::mutex> hold(lock_);
    buttons[control_id] = enable;
}

void CRecordingDisplay::StartTimer(unsigned int timer_id, unsigned int period_ms) {
    std::lock_guard<std::mutex> hold(lock_);
    timers_started.emplace_back(timer_id, period_ms);
}

std::wstring CRecordingDisplay::Row(DisplayList list, int row) const {
    auto it = rows_.find({list, row});
    return it == rows_.end() ? std::wstring() : it->second;
}

}  // namespace testing_support
