#include "kvGLFrameScope.h"

#include "kvGLWindow.h"

kvGLFrameScope::kvGLFrameScope(kvGLWindow *pView)
    : m_view(pView)
{
    if (m_view)
        m_view->holdFrames();
}

kvGLFrameScope::~kvGLFrameScope()
{
    // A view deleted by the action draws nothing more.
    if (m_view)
        m_view->releaseFrames();
}
