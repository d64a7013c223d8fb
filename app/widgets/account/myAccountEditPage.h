#pragma once

#include "app/globals/broadcast_stream.h"
#include "app/models/fileModel.h"
#include "app/models/myAccountModel.h"
#include "app/services/accountEdit.h"

#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class ChatPicture;
class SplashSheet;

// "Edit My Account", a page of the shell: loads the signed-in user's account
// ("INIT_EDIT", then "GET_EDIT"), lets the user change the name, address,
// phone, password and (for business accounts) the company's job title and
// address, the picture and the wallpaper, and sends the changes back
// ("POST_UPDATE_MYACCOUNT").
class MyAccountEditPage final : public QWidget {
    Q_OBJECT
public:
    explicit MyAccountEditPage(QWidget *parent = nullptr);
    ~MyAccountEditPage() override;

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool hasError() const { return _error; }
    [[nodiscard]] const std::optional<MyAccountModel> &account() const { return _myaccount; }
    // A field by its hint ("First Name", "Old Password", ...); null for an unknown one.
    [[nodiscard]] QLineEdit *field(const QString &hint) const;
    [[nodiscard]] QPushButton *continueButton() const { return _continue; }
    [[nodiscard]] QPushButton *cancelButton() const { return _cancel; }
    [[nodiscard]] QWidget *companyCard() const { return _companyCard; }
    [[nodiscard]] QWidget *wallpaperArea() const { return _wallpaper; }
    [[nodiscard]] QWidget *pictureArea() const { return _picture; }

    // The drive file picker on the "Images" folder and the image picker in
    // picture mode (title, existing picture's address): each completes with
    // the choice, or none. Until those pages exist these give none; tests
    // put stand-ins here.
    using WallpaperPicker = std::function<QCoro::Task<std::optional<FileModel>>()>;
    using PicturePicker = std::function<QCoro::Task<std::optional<QString>>(QString title, QString address)>;
    static inline WallpaperPicker wallpaperPicker;
    static inline PicturePicker picturePicker;

    [[nodiscard]] QCoro::Task<void> loadMyAccount();

private:
    void _onAccountMessage(const QString &text);
    // Fills the fields from the loaded account; with keepEdits, a field the
    // user changed keeps what was typed (an account loaded again meanwhile).
    void initFormControllers(bool keepEdits = false);
    [[nodiscard]] QCoro::Task<void> _handleUpdateMyAccount();
    [[nodiscard]] QCoro::Task<void> _handleOpenWallpaperDialog();
    [[nodiscard]] QCoro::Task<void> _showPicker();
    void _rebuild();
    QWidget *_buildLoading();
    QWidget *_buildError();
    QWidget *_buildForm();
    QLineEdit *_addField(const QString &hint, const QString &name);

    bool _loading = true;
    bool _error = false;
    std::optional<MyAccountModel> _myaccount;
    // The values the form holds but does not show.
    accountEdit::Form _hidden;
    BroadcastStream::Subscription _accountSubscription;

    QStackedLayout *_views = nullptr;
    QList<QLineEdit *> _fields;
    QWidget *_companyCard = nullptr;
    QLabel *_companyName = nullptr;
    QWidget *_wallpaper = nullptr;
    ChatPicture *_wallpaperPicture = nullptr;
    QWidget *_picture = nullptr;
    ChatPicture *_avatar = nullptr;
    QPushButton *_continue = nullptr;
    QPushButton *_cancel = nullptr;
};
