import QtQuick 2.5
import QtQml 2.2
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import QtQuick.Dialogs 1.2
import QtQuick.Layouts 1.1
import QtQuick.Window 2.2
import XVT 1.0
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The main window's menu bar. It keeps no state: every text, check mark and enabled state follows
// the objects the main window owns and hands it.
MenuBar {
    id: menuBarRoot

    // The main window and its About window.
    property var main
    property var about
    required property var preferencesDialog
    required property QtObject cameraStateMachine
    required property Item sidePanel
    required property Item previewContainer
    required property var remoteShortcuts
    required property var reportProblemDialog

    readonly property var __cameraView: menuBarRoot.previewContainer.cameraView
    readonly property bool __streaming: !!gFrameSourceControl
                                        && gFrameSourceControl.signalStatus === FrameSource.Streaming

    // macOS moves About into its own application menu; elsewhere an untitled menu would stand as an
    // empty strip left of File, and the Help menu holds About.
    Menu {
        objectName: "applicationMenu"
        visible: Qt.platform.os === "osx"

        MenuItem {
            objectName: "applicationAboutMenuItem"
            text: "About"
            onTriggered: about.show()
        }
    }

    Menu {
        objectName: "fileMenu"
        title: qsTr("&File")

        MenuItem {
            objectName: "preferencesMenuItem"
            text: qsTr("Preferences")
            onTriggered: menuBarRoot.preferencesDialog.open()
        }
        MenuSeparator {}
        MenuItem {
            objectName: "exitMenuItem"
            text: qsTr("E&xit")
            onTriggered: main.close()
        }
    }

    Menu {
        id: connectionApplicationMenu
        objectName: "connectionMenu"
        title: qsTr("Connection")

        MenuItem {
            objectName: "disconnectMenuItem"
            text: qsTr("Disconnect")
            enabled: !!gCameraManager && gCameraManager.activeCaptureDevice !== null
            shortcut: menuBarRoot.remoteShortcuts.disconnect
            // The network the computer had before the camera's comes back, and the camera list
            // opens for the next choice.
            onTriggered: {
                menuBarRoot.cameraStateMachine.disconnect()
                gCameraManager.restoreConnection()
                menuBarRoot.sidePanel.deviceList.isOpen = true
            }
        }
    }

    Menu {
        id: viewApplicationMenu
        objectName: "viewMenu"
        title: qsTr("\u200CView")

        // The exposure aids belong to the fisheye pictures of a running stream.
        property bool clippingEnabled: menuBarRoot.__streaming && __cameraView.clippingControlsEnabled
                                       && !__cameraView.viewMode.sorvantaMode && !__cameraView.viewMode.hmdMode

        MenuItem {
            objectName: "showClippingHighMenuItem"
            text: qsTr("Show Clipping High")
            checkable: true
            enabled: viewApplicationMenu.clippingEnabled
            checked: __cameraView.overExposureToggled
            shortcut: menuBarRoot.remoteShortcuts.showHighClipping
            onToggled: __cameraView.overExposureToggled = checked
        }
        MenuItem {
            objectName: "showClippingLowMenuItem"
            text: qsTr("Show Clipping Low")
            checkable: true
            enabled: viewApplicationMenu.clippingEnabled
            checked: __cameraView.underExposureToggled
            shortcut: menuBarRoot.remoteShortcuts.showLowClipping
            onToggled: __cameraView.underExposureToggled = checked
        }
        MenuItem {
            objectName: "showMidrangeMenuItem"
            text: qsTr("Show Midrange")
            checkable: true
            enabled: viewApplicationMenu.clippingEnabled
            checked: __cameraView.middleExposureToggled
            shortcut: menuBarRoot.remoteShortcuts.showMidrange
            onToggled: __cameraView.toggleShowMiddleexposure(checked)
        }
        MenuSeparator {}
        MenuItem {
            objectName: "showPreviewIlluminantMenuItem"
            text: qsTr("Show Preview Illuminant")
            checkable: true
            enabled: viewApplicationMenu.clippingEnabled
            checked: __cameraView.illuminantOverrideToggled
            shortcut: menuBarRoot.remoteShortcuts.showPreviewIlluminant
            onToggled: __cameraView.toggleShowIlluminantOverride(checked)
        }
        MenuSeparator {}
        // Named after the view it switches to.
        MenuItem {
            objectName: "projectionMenuItem"
            text: __cameraView.fisheyeEnabled ? qsTr("Spherical View") : qsTr("Fisheye View")
            enabled: menuBarRoot.__streaming && !__cameraView.hmdEnabled
            shortcut: menuBarRoot.remoteShortcuts.rectilinarize
            onTriggered: {
                if (__cameraView.fisheyeEnabled)
                    __cameraView.enableStitchPreview()
                else
                    __cameraView.enableFisheye()
            }
        }
        MenuItem {
            objectName: "centerViewMenuItem"
            text: qsTr("Center View")
            enabled: __cameraView.hmdEnabled || __cameraView.viewMode.sorvantaMode || __cameraView.stitchPreviewEnabled
            shortcut: menuBarRoot.remoteShortcuts.hmdcenter
            onTriggered: __cameraView.resetHMDCenterPose()
        }
        MenuSeparator {}
        // The space bar also answers the headset's health-and-safety notice: while it shows, the
        // key only dismisses it.
        MenuItem {
            objectName: "freezeMenuItem"
            text: !!gFrameSourceControl && gFrameSourceControl.stillImageRequested ? qsTr("Unfreeze") : qsTr("Freeze")
            enabled: menuBarRoot.__streaming
            shortcut: " "
            onTriggered: {
                if (__cameraView.showHSWNotification)
                    __cameraView.dismissHSWOverlay()
                else
                    gFrameSourceControl.stillImageRequested = !gFrameSourceControl.stillImageRequested
            }
        }
        MenuSeparator {}
        MenuItem {
            id: viewHMDMenuItem
            objectName: "viewHMDMenuItem"
            text: __cameraView.hmdEnabled ? qsTr("View in Application") : qsTr("View in HMD")
            enabled: __cameraView.hmdIsAvailable && menuBarRoot.__streaming
            shortcut: menuBarRoot.remoteShortcuts.hmdmode
            onTriggered: {
                if (__cameraView.hmdEnabled)
                    __cameraView.disableHmd()
                else
                    __cameraView.enableHmd()
            }
            // The headset went away or the stream stopped: its view ends without the user.
            onEnabledChanged: {
                if (!enabled && __cameraView.hmdEnabled)
                    __cameraView.disableHmd()
            }
        }
        MenuItem {
            objectName: "fullScreenMenuItem"
            visible: Qt.platform.os !== "windows"
            text: main.visibility === Window.FullScreen ? qsTr("Exit Full Screen") : qsTr("Enter Full Screen")
            shortcut: menuBarRoot.remoteShortcuts.fullscreen
            onTriggered: {
                if (main.visibility === Window.FullScreen)
                    main.showNormal()
                else
                    main.showFullScreen()
            }
        }
    }

    SorvantaWindowMenu {
        objectName: "windowMenu"
        mainWindow: main
        preferences: menuBarRoot.preferencesDialog.item
    }

    SorvantaHelpMenu {
        objectName: "helpMenu"
        aboutWindow: menuBarRoot.about

        MenuItem {
            id: reportProblems
            objectName: "reportProblemsMenuItem"
            text: qsTr("Report a problem with device")
            enabled: !!gCameraManager && gCameraManager.connectionStatus === CaptureDevice.Connected
            onTriggered: menuBarRoot.reportProblemDialog.open()
        }
    }
}
