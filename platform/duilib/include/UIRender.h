// Drawing helpers shared by the controls.
#pragma once

#include "UIManager.h"

namespace DuiLib {

class CRenderClip {
 public:
  ~CRenderClip();
  static void GenerateClip(HDC hDC, RECT rc, CRenderClip& clip);
  static void GenerateRoundClip(HDC hDC, RECT rc, RECT rcItem, int width, int height, CRenderClip& clip);
  static void UseOldClipBegin(HDC hDC, CRenderClip& clip);
  static void UseOldClipEnd(HDC hDC, CRenderClip& clip);

  RECT rcItem{};
  HDC hDC = nullptr;
  HRGN hRgn = nullptr;
  HRGN hOldRgn = nullptr;
  int savedLevel = 0;
};

class CRenderEngine {
 public:
  // 0xAARRGGBB, blended over what is there.
  static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
  static void DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical, int nSteps);
  static void DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor);
  static void DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor);
  static void DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize, DWORD dwPenColor);
  // Draws a surface part rcBmpPart into rc, keeping rcCorners unstretched.
  static void DrawImage(HDC hDC, cairo_surface_t* surface, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                        const RECT& rcCorners, bool alphaChannel, BYTE uFade = 255, bool hole = false,
                        bool xtiled = false, bool ytiled = false);
  // An image description within rcItem; false when the image cannot load.
  static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                              LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);
  static void DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor, int iFont,
                       UINT uStyle);
  // Decodes an image file's bytes (PNG, JPEG, ICO, BMP, GIF with all frames).
  static TImageInfo* LoadImage(const std::string& data, DWORD mask = 0);
  static void FreeImage(TImageInfo* info);
};

}  // namespace DuiLib
