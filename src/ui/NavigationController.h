#pragma once

#include "ui/ViewController.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <map>

namespace ui {

// A stack of screens, the top one shown. Push and pop send the appearance callbacks in the
// toolkit's order: the new screen loads, the old one will disappear, the new one will appear,
// the old one did disappear, the new one did appear. An animated change slides the live screens
// (see Transition). The keyboard follows: a pushed screen gets the focus on its first control
// after its Indietro, a screen come back to gets it where it was when it was left.
class NavigationController : public ViewController {
    Q_OBJECT
public:
    explicit NavigationController(std::shared_ptr<ViewController> root = {});
    ~NavigationController() override;

    void pushViewController(std::shared_ptr<ViewController> vc, bool animated);
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(ViewController* vc,
                                                                     bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);

    std::shared_ptr<ViewController> topViewController() const;
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }

    void setNavigationBarHidden(bool hidden, bool animated = false);
    bool isNavigationBarHidden() const { return barHidden_; }

    QString screenName() override;

protected:
    void loadView() override;
    std::vector<ViewController*> appearanceChildren() const override;

private:
    void attach(const std::shared_ptr<ViewController>& vc);
    void detach(const std::shared_ptr<ViewController>& vc);
    void showTop();
    // Whether the keyboard is in this stack's screens (or nowhere), so a new top takes it.
    bool holdsFocus() const;
    void moveFocusTo(const std::shared_ptr<ViewController>& top, bool take);
    // Replaces the stack by `kept` (a prefix of it) plus an optional new top.
    void transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                    bool animated);

    std::vector<std::shared_ptr<ViewController>> stack_;
    // Where the focus was in each screen when another was pushed over it.
    std::map<ViewController*, QPointer<QWidget>> focusLeft_;
    QStackedLayout* stackLayout_ = nullptr;
    QWidget* stackHost_ = nullptr;
    QWidget* bar_ = nullptr;
    QLabel* barTitle_ = nullptr;
    QPushButton* barBack_ = nullptr;
    bool barHidden_ = false;
};

} // namespace ui
