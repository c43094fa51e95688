#include "platform/update_installer.h"

#include <gtest/gtest.h>

namespace kestrowan::platform {
namespace {

TEST(UpdateInstallerTest, ScriptWaitsRunsTheInstallerElevatedAndRestartsFromItsParameters) {
  const std::string text = windowsUpdateScriptText();
  const auto wait = text.find("while (Get-Process -Id $ParentPid");
  const auto sleep = text.find("Start-Sleep -Milliseconds 500");
  const auto install = text.find(
      "Start-Process -FilePath $InstallerPath -ArgumentList '/VERYSILENT', '/SUPPRESSMSGBOXES', '/NORESTART' "
      "-Verb RunAs -Wait");
  const auto restart = text.find("if (Test-Path -LiteralPath $AppPath) {\r\n  Start-Process -FilePath $AppPath");
  ASSERT_NE(wait, std::string::npos);
  ASSERT_NE(sleep, std::string::npos);
  ASSERT_NE(install, std::string::npos);
  ASSERT_NE(restart, std::string::npos);
  EXPECT_LT(wait, sleep);
  EXPECT_LT(sleep, install);
  EXPECT_LT(install, restart);
  EXPECT_EQ(text.rfind("param(", 0), 0u);
}

TEST(UpdateInstallerTest, ValuesTravelAsSeparateArgumentsNotAsScriptText) {
  const std::string odd_installer = "C:\\Users\\김 선생\\AppData\\Local\\Temp\\a'b\"; Remove-Item x.exe";
  const auto argv = windowsUpdateScriptArgv("C:\\Temp\\kestrowan_update_v1.0.15.ps1", 4242, odd_installer,
                                            "C:\\Program Files\\kestrowan\\kestrowan.exe");
  const std::vector<std::string> expected = {"powershell.exe", "-ExecutionPolicy", "Bypass", "-WindowStyle",
                                             "Hidden", "-File", "C:\\Temp\\kestrowan_update_v1.0.15.ps1",
                                             "-ParentPid", "4242", "-InstallerPath", odd_installer, "-AppPath",
                                             "C:\\Program Files\\kestrowan\\kestrowan.exe"};
  EXPECT_EQ(argv, expected);
  EXPECT_EQ(windowsUpdateScriptText().find("Remove-Item"), std::string::npos);
}

TEST(UpdateInstallerTest, StartFailsWithATextWhereNoPowerShellExists) {
  PowerShellUpdateInstaller installer;
  const auto error = installer.startScript("/nonexistent/script.ps1", 1, "/nonexistent/setup.exe", "/bin/true");
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->find("powershell.exe"), std::string::npos) << *error;
}

}  // namespace
}  // namespace kestrowan::platform
