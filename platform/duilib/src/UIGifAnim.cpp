/*
 * Plays an image with several frames as a control's background, driven by a timer of the manager.
 * PlayGif starts a cycle in which ScheduleNext sets the timer for the current frame and OnTimer
 * moves to the next frame, asks for a repaint and schedules again. m_bIsPlaying says whether the
 * cycle should go on, m_bTimerSet whether there is a timer to kill.
 */
#include "UIGifAnim.h"

#include <cairo.h>

#include "UIRender.h"
#include "win32/gdi_bridge.h"

namespace DuiLib {

namespace {
const UINT kFrameTimer = 0x4701;
}

CGifAnimUI::CGifAnimUI()
    : m_nFramePosition(0), m_bIsAutoPlay(true), m_bIsPlaying(false), m_bTimerSet(false) {}

CGifAnimUI::~CGifAnimUI() {
  // Otherwise the manager could send a tick to a control that no longer exists.
  if (m_pManager && m_bTimerSet) m_pManager->KillTimer(this, kFrameTimer);
}

LPCTSTR CGifAnimUI::GetClass() const { return u"GifAnimUI"; }

LPVOID CGifAnimUI::GetInterface(LPCTSTR n) {
  if (wcscmp(n, DUI_CTR_GIFANIM) == 0) return static_cast<CGifAnimUI*>(this);
  return CControlUI::GetInterface(n);
}

void CGifAnimUI::DoInit() {
  if (m_bIsAutoPlay) PlayGif();
}

void CGifAnimUI::DoEvent(TEventUI& event) {
  // Timers with other ids go on to the base class.
  if (event.Type == UIEVENT_TIMER && event.wParam == kFrameTimer) {
    OnTimer();
    return;
  }
  CControlUI::DoEvent(event);
}

void CGifAnimUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  // PlayGif does nothing when already playing, so showing a visible control again does not restart
  // it. Hiding rewinds to the first frame.
  if (IsVisible() && m_bIsAutoPlay)
    PlayGif();
  else if (!IsVisible())
    StopGif();
}

void CGifAnimUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  if (IsVisible() && m_bIsAutoPlay)
    PlayGif();
  else if (!IsVisible())
    StopGif();
}

void CGifAnimUI::SetAttribute(LPCTSTR n, LPCTSTR v) {
  if (wcscmp(n, u"bkimage") == 0) {
    CControlUI::SetAttribute(n, v);
    m_nFramePosition = 0;
  } else if (wcscmp(n, u"autoplay") == 0) {
    SetAutoPlay(ParseBool(v));
  } else {
    CControlUI::SetAttribute(n, v);
  }
}

// Looked up in the manager's cache each time: a skin reload empties the
// cache and frees the images it held.
const TImageInfo* CGifAnimUI::Image() {
  if (!m_pManager || m_sBkImage.IsEmpty()) return nullptr;
  return m_pManager->GetImage(m_sBkImage);
}

void CGifAnimUI::PaintBkImage(HDC hDC) {
  const TImageInfo* image = Image();
  if (!image || image->frames.empty()) return;
  // The cached image can change between ticks, so the position is wrapped to the frames there are
  // now: position 5 of 3 frames draws frame 2.
  int i = m_nFramePosition % static_cast<int>(image->frames.size());
  RECT src{0, 0, image->nX, image->nY};
  RECT none{0, 0, 0, 0};
  CRenderEngine::DrawImage(hDC, image->frames[i], m_rcItem, m_rcPaint, src, none, true);
}

void CGifAnimUI::SetAutoPlay(bool b) { m_bIsAutoPlay = b; }
bool CGifAnimUI::IsAutoPlay() const { return m_bIsAutoPlay; }

int CGifAnimUI::GetFrameCount() {
  const TImageInfo* image = Image();
  return image ? static_cast<int>(image->frames.size()) : 0;
}

void CGifAnimUI::ScheduleNext() {
  if (!m_pManager || !m_bIsPlaying) return;
  const TImageInfo* image = Image();
  // A still image needs no timer.
  if (!image || image->frames.size() < 2 || image->delays.empty()) return;
  int delay = image->delays[m_nFramePosition % image->delays.size()];
  // Very short delays are replaced: 10 becomes 100, while 20 is kept.
  if (delay < 20) delay = 100;
  m_bTimerSet = m_pManager->SetTimer(this, kFrameTimer, delay);
}

void CGifAnimUI::PlayGif() {
  // Without a manager the control is not marked as playing, so a later call, such as the one from
  // DoInit, can still start it.
  if (m_bIsPlaying || !m_pManager) return;
  m_bIsPlaying = true;
  ScheduleNext();
}

void CGifAnimUI::PauseGif() {
  // The position is kept, so PlayGif resumes at the same frame; StopGif adds the rewind.
  m_bIsPlaying = false;
  if (m_pManager && m_bTimerSet) m_pManager->KillTimer(this, kFrameTimer);
  m_bTimerSet = false;
}

void CGifAnimUI::StopGif() {
  PauseGif();
  m_nFramePosition = 0;
  Invalidate();
}

void CGifAnimUI::OnTimer() {
  int n = GetFrameCount();
  if (n < 2) return;
  // Wraps at the end: with 3 frames, position 2 is followed by 0.
  m_nFramePosition = (m_nFramePosition + 1) % n;
  Invalidate();
  ScheduleNext();
}

}  // namespace DuiLib
