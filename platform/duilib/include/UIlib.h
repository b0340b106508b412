// The skinned window toolkit: controls drawn by the toolkit itself inside
// one native window, built from XML skins.
#pragma once

#include "UIDefine.h"
#include "UIString.h"
#include "UIBase.h"
#include "UIManager.h"
#include "UIRender.h"
#include "UIControl.h"
#include "UIContainer.h"
#include "UIVerticalLayout.h"
#include "UIHorizontalLayout.h"
#include "UITabLayout.h"
#include "UILabel.h"
#include "UIText.h"
#include "UIButton.h"
#include "UIOption.h"
#include "UIProgress.h"
#include "UIGifAnim.h"
#include "UIMarkup.h"
#include "UIDlgBuilder.h"
#include "WindowImplBase.h"
#if __has_include("UIEdit.h")
#include "UIEdit.h"
#endif
#if __has_include("UIList.h")
#include "UIList.h"
#endif
#if __has_include("UIMenu.h")
#include "UIMenu.h"
#endif
