#include "DocumentStrings.h"

#include <mutex>

#include "platform/ui/Resources.h"

CString DocumentString(UINT id)
{
    static std::once_flag once;
    std::call_once(once, [] {
        vyn::ui::RegisterStrings(
            AfxGetInstanceHandle(), vyn::ui::kLangNeutral,
            {
                {IDS_TRIGGER_SETTING_FAILED, "设置触发出错，请检查设置。"},
                {IDS_BUSY_STOP_FIRST, "正处在工作状态,请停止后再试一遍!"},
                {IDS_NO_ANALYZER, "No analyzer driver is installed: %s"},
                {IDS_DRIVER_MISSING, "The analyzer \"%s\" of this capture is not available: %s"},
                {IDS_PART_OF_FILE_UNREADABLE,
                 "Part of %s could not be read (%s). The capture is shown with what was read; saving it "
                 "writes only that."},
                {IDS_OLDEST_FORM_NO_ANALYZER, "This capture file names no analyzer and none was chosen."},
                {IDS_CAPTURE_START_FAILED, "The analyzer did not start the capture."},
                {IDS_REPEAT_FOLDER_UNWRITABLE, "Repeated runs stopped: %s"},
                {IDS_DRIVER_SECTION_REFUSED, "The driver of \"%s\" could not read its settings and samples."},
            });
    });
    CString text;
    vyn::ui::LoadStringFrom(AfxGetInstanceHandle(), id, text);
    return text;
}
