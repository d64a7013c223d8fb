/*
 * Sets the account editor's two static picker hooks, each opening a page and waiting for its text
 * result; it has to run before the editor uses them.
 */
#include "app/widgets/uploads/pickerSeams.h"

#include "app/ui/pageResult.h"
#include "app/widgets/account/myAccountEditPage.h"
#include "app/widgets/uploads/myDriveFilePicker.h"
#include "app/widgets/uploads/myImagePickerPage.h"
#include "base/json_read.h"

void installUploadPickers()
{
    MyAccountEditPage::wallpaperPicker = []() -> QCoro::Task<std::optional<FileModel>> {
        const std::optional<QString> picked =
            co_await pageResult::open(new MyDriveFilePicker(DirectoryModel::images()));
        if (!picked)
            co_return std::nullopt;
        // The drive picker returns a file as JSON text; text that is no JSON object counts as no
        // choice.
        const Json file = parseJsonOrDiscarded(picked->toUtf8());
        if (!file.is_object())
            co_return std::nullopt;
        co_return FileModel::fromJson(file);
    };
    MyAccountEditPage::picturePicker = [](QString title, QString address) {
        return pageResult::open(new MyImagePickerPage(title, false, address));
    };
}
