// The application: start-up, the guarded message loop and the exit step.
#pragma once

#include <memory>

class QApplication;

class CVardamoApp {
public:
    static constexpr const char* kProductName = "Vardamo";

    CVardamoApp();
    virtual ~CVardamoApp();
    CVardamoApp(const CVardamoApp&) = delete;
    CVardamoApp& operator=(const CVardamoApp&) = delete;

    // The application-wide settings of the Qt application object: the name (the default title of message boxes)
    // and the dialogs' font.
    static void ConfigureApplication();

    // The whole run: the application base, InitInstance, Run; returns the process status.
    int WinMain(int argc, char** argv);

    // Creates and shows the main frame. False ends the program at once.
    virtual bool InitInstance();
    // The message loop inside the crash guard, then ExitInstance; returns the process status. Without a main
    // window the program ends at once.
    virtual int Run();
    // The normal exit step; 0.
    virtual int ExitInstance();

private:
    // VARDAMO_SCREENSHOT=path: once the main window is on screen, writes it to the PNG file and closes it.
    void ScheduleScreenshot(const char* path);

    int m_argc = 0;
    std::unique_ptr<QApplication> m_app;
};
