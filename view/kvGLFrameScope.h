#pragma once

#include <QPointer>

class kvGLWindow;

// One user action in the view draws one frame: while a scope lives, the repaints that the
// action's changes ask of the view wait, and when the outermost scope ends the view draws
// the frame the last of them would have drawn.
class kvGLFrameScope
{
public:
    explicit kvGLFrameScope(kvGLWindow *pView);
    ~kvGLFrameScope();
    kvGLFrameScope(const kvGLFrameScope &) = delete;
    kvGLFrameScope &operator=(const kvGLFrameScope &) = delete;

private:
    QPointer<kvGLWindow> m_view;
};
