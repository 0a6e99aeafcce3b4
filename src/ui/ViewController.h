#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class NavigationController;
class Window;

// A screen. Its view is made on first use (loadView, then viewDidLoad once). Containers and the
// window send the appearance callbacks in the toolkit's order; presenting or dismissing a screen
// never sends them to the presenter.
class ViewController : public QObject, public std::enable_shared_from_this<ViewController> {
    Q_OBJECT
public:
    ViewController();
    ~ViewController() override;

    // The view, loaded on first access.
    QWidget* view();
    bool isViewLoaded() const { return view_ != nullptr; }

    QString title() const { return title_; }
    void setTitle(const QString& t) { title_ = t; }
    // What a screen reader hears when the screen comes on top: its title, else the text of the
    // title label of its top area ("pageTitle", "titlePage" or "titleLabel"); empty for a screen
    // without either (an alert or a sheet, named by its own text).
    virtual QString screenName();
    // The name heard for the screen whose view holds the widget (a list is named by it): that
    // screen's screenName(), or for a bare screen view the text of its title label.
    static QString spokenTitleOf(const QWidget* widget);

    // Appearance callbacks, overridden by screens. Each override calls the base first.
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }

    // The container that holds this screen, if any.
    ViewController* parentViewController() const { return parent_; }
    // The navigation controller this screen (or an ancestor) is in.
    NavigationController* navigationController() const;

    // Presents a screen over the whole window, non-blocking. The presentation is made by the
    // outermost container of this screen; a host already presenting presents the new screen
    // once the one it presents has gone, in the order asked (a screen asked for by a dismissal's
    // completion comes after those already waiting).
    void presentViewController(std::shared_ptr<ViewController> vc, bool animated,
                               std::function<void()> completion = {});
    // Dismisses the screen this one presents, or this one when it presents none.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    std::shared_ptr<ViewController> presentedViewController() const;
    ViewController* presentingViewController() const { return presenting_; }

    // The window the view is in, if any.
    Window* window() const;

    // What Escape does while this screen is the top one: true when it acted. The default does
    // nothing; an alert, a sheet and the mail composer close.
    virtual bool escapePressed() { return false; }
    // What the platform's Back key and the mouse's back button do while this presented screen is
    // the top one: true when it went back. The default does nothing, so an alert, a sheet or
    // the composer keeps its keys.
    virtual bool backPressed() { return false; }
    // The widget that takes the keyboard focus when the screen is presented; null: its view.
    virtual QWidget* preferredFocusWidget() { return nullptr; }

    std::weak_ptr<ViewController> weakSelf() { return weak_from_this(); }

    // Appearance bookkeeping used by containers and the window: each call is sent at most once
    // per transition, and forwarded to the visible children.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    bool isVisible() const { return state_ == State::Appeared; }

protected:
    // Makes the view; the default is an empty widget. Screens with an interface file use
    // UiViewController, which builds the view from the form named after the class.
    virtual void loadView();
    void setView(QWidget* v);
    // The children that receive the appearance callbacks with this one.
    virtual std::vector<ViewController*> appearanceChildren() const { return {}; }
    void setParentViewController(ViewController* p) { parent_ = p; }

private:
    friend class NavigationController;
    enum class State { Disappeared, Appearing, Appeared, Disappearing };

    // The text of the title label of the view's top area, if shown.
    static QString titleShownIn(const QWidget* view);
    ViewController* presentationHost();
    void dismissPresented(bool animated, std::function<void()> completion);
    void presentNow(std::shared_ptr<ViewController> vc, bool animated,
                    std::function<void()> completion);

    struct PendingPresentation {
        std::shared_ptr<ViewController> vc;
        bool animated = false;
        std::function<void()> completion;
    };

    QPointer<QWidget> view_;
    QString title_;
    ViewController* parent_ = nullptr;
    ViewController* presenting_ = nullptr;
    std::shared_ptr<ViewController> presented_;
    std::vector<PendingPresentation> pending_;
    State state_ = State::Disappeared;
    bool appearingTarget_ = false;
    bool transitionAnimated_ = false;
};

// A screen whose view comes from its interface file: Form is the uic class of the .ui file named
// after the screen. Widget object names are the outlets (ui.<name>); a button's dynamic property
// "action" names the screen's slot it triggers.
template <class Form> class UiViewController : public ViewController {
protected:
    Form ui;
    void loadView() override {
        auto* w = new QWidget;
        ui.setupUi(w);
        setView(w);
    }
};

// Sets the text of every button and label that carries a "locText" property to the localised
// text of that key, and the accessible name of every widget that carries "locAccessibleName".
void localizeTexts(QWidget* view);

// A click on a button of the view leaves no focus frame on it (a phone's buttons take no focus);
// the Tab key still reaches it.
void keyboardFocusOnlyForButtons(QWidget* view);

// Connects every button in the view that carries an "action" property to the receiver's slot (or
// invokable method) of that name, taking no argument or the pressed button.
void bindActions(QWidget* view, QObject* receiver);

} // namespace ui
