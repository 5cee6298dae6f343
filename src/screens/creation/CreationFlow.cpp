/*
 * Decides whether a screen belongs to the creation flow by its layout name, with a navigation
 * stack counting through its root screen. It also climbs the chain of presenting screens past the
 * flow's own screens to reach the one that presented the flow.
 */
#include "screens/creation/CreationFlow.h"

#include "platform/ui/Screens.h"

#include <QSet>
#include <QString>

namespace screens {

bool isCreationFlowScreen(const platform::ViewController* screen) {
    static const QSet<QString> flow = {QStringLiteral("Photo"), QStringLiteral("StrengthAdjust"),
                                       QStringLiteral("Load"), QStringLiteral("Result")};
    if (!screen)
        return false;
    // An empty stack counts as part of the flow. Otherwise the stack is judged by its root,
    // recursively.
    if (auto nav = qobject_cast<const platform::NavigationController*>(screen))
        return nav->viewControllers().isEmpty() || isCreationFlowScreen(nav->viewControllers().first());
    return flow.contains(screen->layoutName());
}

platform::ViewController* creationFlowPresenter(platform::ViewController* screen) {
    if (!screen)
        return nullptr;
    // A screen inside a stack is judged, and climbed from, through its stack.
    platform::ViewController* top =
        screen->navigationController()
            ? static_cast<platform::ViewController*>(screen->navigationController())
            : screen;
    // A stack whose root is no flow screen (the onboarding's) holds the flow itself: nothing to dismiss.
    if (!isCreationFlowScreen(top))
        return nullptr;
    // The loop stops at the first presenter outside the flow and returns it. When the outermost
    // flow screen was presented by nobody, the result is null.
    while (top->presentingViewController() && isCreationFlowScreen(top->presentingViewController()))
        top = top->presentingViewController();
    return top->presentingViewController();
}

} // namespace screens
