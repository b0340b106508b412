// An image control that plays an animated GIF (its "bkimage").
#pragma once

#include "UIControl.h"

namespace DuiLib {

// Plays an animated GIF as the control's background: a timer moves the frame position on, and
// PaintBkImage draws the frame it points at. Playing can start by itself or through PlayGif.
class CGifAnimUI : public CControlUI {
 public:
  CGifAnimUI();
  ~CGifAnimUI() override;

  LPCTSTR GetClass() const override;  // "GifAnimUI"
  LPVOID GetInterface(LPCTSTR pstrName) override;

  void DoInit() override;
  void DoEvent(TEventUI& event) override;
  void SetVisible(bool bVisible = true) override;
  void SetInternVisible(bool bVisible = true) override;
  void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void PaintBkImage(HDC hDC) override;

  void SetAutoPlay(bool bIsAuto = true);
  bool IsAutoPlay() const;
  void PlayGif();
  void PauseGif();
  void StopGif();
  int GetFrameCount();
  int GetCurrentFrame() const { return m_nFramePosition; }

 protected:
  void OnTimer();
  void ScheduleNext();
  const TImageInfo* Image();

  int m_nFramePosition;
  bool m_bIsAutoPlay;
  bool m_bIsPlaying;
  // Kept apart from m_bIsPlaying, since playing and having a timer set are two different states.
  bool m_bTimerSet;
};

}  // namespace DuiLib
