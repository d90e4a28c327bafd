// Factory: the production line's launcher. One full-screen dialog (template
// 102) with the launch buttons, disk initialisation, the hand-back to the
// platform shell, the USB mode switch and the version and input read-outs.
#pragma once

#include "afxwin.h"

typedef int (*PFN_FORMATDISK)(LPCWSTR disk, LPCWSTR part);

class CFactoryApp : public CWinApp {
 public:
  CFactoryApp();
  BOOL InitInstance() override;
};

class CFactoryDlg : public CDialog {
 public:
  explicit CFactoryDlg(CWnd* pParent = nullptr);
  enum { IDD = 102 };

  HICON m_hIcon = nullptr;
  CString m_strOsVersion, m_strOsDate, m_strSystemVersion, m_strSystemDate;
  CEdit m_editSystemVersion, m_editSystemDate;
  CListBox m_listVersion;
  CEdit m_editOsVersion, m_editOsDate, m_editEbootVersion, m_editNbootVersion;
  CButton m_radioHost, m_radioActiveSync;
  CEdit m_editAcc, m_editParking, m_editBoardRevision;
  CString m_strAcc, m_strParking;
  HMODULE m_hTallow = nullptr;
  PFN_FORMATDISK m_pfnFormatDisk = nullptr;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  void ShowOsVersion();
  void ShowEbootVersion();
  void ShowBoardRevision();
  void ShowSystemVersion();
  void ListProgramVersions();
  void ShowFileVersion(LPCWSTR path);
  void RefreshInputs();
  void SetUsbMode(int mode);

  void OnLaunch(UINT nID);
  void OnInitialization();
  void OnShell();
  void OnHost();
  void OnActiveSync();
  BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
  void OnDestroy();

 protected:
  DECLARE_MESSAGE_MAP()
};

extern int g_nUsbMode;
// Adds the program's resources (template 102, bitmap 131, icon 128).
void AddFactoryResources();
