// main: the application's run and the hidden form that runs one command per process.
#pragma once

#include <string>

#include "framework/forms.h"

class TMySimpleIni;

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
  // "/DIALUP": dials and waits until the dial has connected or failed.
  void RunDialUp();

 protected:
  // No taskbar button, never activated.
  void CreateParams(plat::TCreateParams& params) override;
};

extern TForm1* Form1;

// Working copy of the process command line, consumed by the switch parsers.
extern std::u16string CommandLine;
// The value of "/INIFILE"; empty when there is none.
extern std::u16string ResultFilePath;
// The result document; refers to a live document only while RunCommand runs.
extern TMySimpleIni* ResultIni;

// Finalisation of the unit: clears the module's strings.
void FinalizeMain();

// Sets the application up, creates the hidden form and runs the message loop until the
// form has closed; run after every unit is initialised.
void RunApplication();
