// main: the application's run and the hidden form that runs one command per process.
#pragma once

#include <string>

#include "framework/forms.h"
#include "platform/memory.h"
#include "result/mySimpleIni.h"

// One run's inputs and its answer, taken once at the start of the run and handed to each
// step. The line held the dial's password until it was cut out, and a cut line keeps the
// old characters behind its end: its whole storage is wiped when the run ends.
struct TRunContext {
  TRunContext(std::u16string commandLine, std::u16string programPath);

  // Working copy of the process command line, consumed by the switch parsers.
  plat::Wiped<std::u16string> CommandLine;
  // The program's path (Application.ExeName): the host is looked for beside it, and the
  // switch parsers never search it where the line begins with it.
  const std::u16string ProgramPath;
  // The value of "/INIFILE"; empty when there is none.
  std::u16string ResultFilePath;
  // The result document, without a section.
  TMySimpleIni ResultIni;
};

class TForm1 : public framework::TForm {
 public:
  explicit TForm1(framework::TComponent* owner);

  framework::TLabel* Label1;

  void FormCreate(framework::TObject* sender);
  void FormShow(framework::TObject* sender);
  void FormClose(framework::TObject* sender, framework::TCloseAction& action);
  void FormDestroy(framework::TObject* sender);

  // Runs the command of the process command line and records its answer.
  void RunCommand();
  // Runs the first command of the dispatch table that the run's line holds, when the
  // host stands beside the program and the line names a result file; else shows the
  // fallback box.
  void RunCommand(TRunContext& run);
  // "/DIALUP": dials and waits until the dial has connected or failed.
  void RunDialUp(TRunContext& run);

 protected:
  // No taskbar button, never activated.
  void CreateParams(plat::TCreateParams& params) override;
};

extern TForm1* Form1;

// Sets the application up, creates the hidden form and runs the message loop until the
// form has closed; run after every unit is initialised.
void RunApplication();
