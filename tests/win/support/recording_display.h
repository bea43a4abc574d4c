// A progress display that remembers what the update operations showed: every
// call in order, and the latest text of each row and the latest bar position.
// Message boxes are answered from a script of answers (IDOK once it runs out).
// Several download workers may call it at once; read it after they ended.
#pragma once
#include <deque>
#include <map>
#include <mutex>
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
    struct Message {
        std::wstring text;
        std::wstring caption;
        unsigned int type;
        bool owned = true;  // false: a box without owner window
    };

    void SetRowText(DisplayList list, int row, const std::wstring& text) override;
    void SetBarPos(int pos) override;
    int ShowMessage(const std::wstring& text, const std::wstring& caption, unsigned int type) override;
    int ShowOwnerlessMessage(const std::wstring& text, const std::wstring& caption, unsigned int type) override;
    void PostClose() override;
    void EnableButton(int control_id, bool enable) override;
    void StartTimer(unsigned int timer_id, unsigned int period_ms) override;

    // The latest text of a row; empty when it was never written.
    std::wstring Row(DisplayList list, int row) const;
    // The latest position; -1 when it was never set.
    int Bar() const { return bar_positions.empty() ? -1 : bar_positions.back(); }

    std::vector<RowWrite> row_writes;
    std::vector<int> bar_positions;
    std::vector<Message> messages;
    std::deque<int> answers;           // given to the next message boxes, in order
    int close_posts = 0;
    std::map<int, bool> buttons;       // latest state of each button touched
    std::vector<std::pair<unsigned int, unsigned int>> timers_started;  // id, period

private:
    int Answer(Message message);

    std::mutex lock_;
    std::map<std::pair<DisplayList, int>, std::wstring> rows_;
};

}  // namespace testing_support
