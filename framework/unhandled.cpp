#include "framework/unhandled.h"

#include <exception>
#include "framework/app.h"
#include "framework/com.h"
#include "framework/file.h"
#include "framework/text.h"

namespace fw {

std::wstring DescribeCurrentException() {
    try {
        throw;
    } catch (const CFileError& e) {
        return Format(L"文件操作失败(错误代码 %lu):", e.error_code) + e.file_path;
    } catch (const CComError& e) {
        return Format(L"COM 调用失败(0x%08lX):", static_cast<unsigned long>(e.result)) + WideFromAnsi(e.what());
    } catch (const std::exception& e) {
        return L"程序错误:" + WideFromAnsi(e.what());
    } catch (...) {
        return L"未知错误";
    }
}

void ReportCurrentException() noexcept {
    try {
        std::wstring text = DescribeCurrentException();
        if (CWinAppBase* app = CWinAppBase::Current()) app->ReportUnhandled(text);
    } catch (...) {
    }
}

}  // namespace fw
