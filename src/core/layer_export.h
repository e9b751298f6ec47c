#pragma once
// Which symbols a layer's DLL exports and its callers import on Windows. Functions and classes are all
// exported by the build; data is imported only through a declaration that says so, which is why classes
// with a meta-object (its staticMetaObject) and shared tables used from a layer above carry their layer's
// macro. Elsewhere every symbol of a shared library is visible and the macros are empty.
#include <QtGlobal>

#if defined(Q_OS_WIN)
#if defined(tarvo_core_EXPORTS)
#define TARVO_CORE_EXPORT Q_DECL_EXPORT
#else
#define TARVO_CORE_EXPORT Q_DECL_IMPORT
#endif
#if defined(tarvo_services_EXPORTS)
#define TARVO_SERVICES_EXPORT Q_DECL_EXPORT
#else
#define TARVO_SERVICES_EXPORT Q_DECL_IMPORT
#endif
#if defined(tarvo_ui_EXPORTS)
#define TARVO_UI_EXPORT Q_DECL_EXPORT
#else
#define TARVO_UI_EXPORT Q_DECL_IMPORT
#endif
#else
#define TARVO_CORE_EXPORT
#define TARVO_SERVICES_EXPORT
#define TARVO_UI_EXPORT
#endif
