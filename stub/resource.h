// Resource numbers of Zentor.exe.
#pragma once

#define IDS_SERVICENAME 100
#define IDR_ZENTOR 101
