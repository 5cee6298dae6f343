// What the window's renderer can draw, and the scene-graph effects the views put on themselves with it.
// The hardware renderer (RHI: OpenGL, Mesa's llvmpipe under Xvfb) draws layers and shader effects; the
// software renderer draws neither (silently), so views choose a fallback by asking here. Main thread only.
#pragma once

class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace platform {

// Whether `window` (or, without one, a new window) renders with a hardware graphics API.
bool drawsWithHardware(const QQuickWindow* window);

// The engine that made `item` or one of its ancestors, else the screen registry's engine; may be null.
QQmlEngine* engineFor(const QQuickItem* item);

// One of the platform's effect components ("roundedClip", "backdropBlur"), made in `engine`'s context;
// null without an engine.
QQmlComponent* effectComponent(QQmlEngine* engine, const char* name);

} // namespace platform
