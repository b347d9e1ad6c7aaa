/// <reference types="svelte" />
/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_APP_VERSION?: string;
  readonly VITE_SITE_URL?: string;
  readonly VITE_MAKER_URL?: string;
  readonly VITE_DEVELOPER_URL?: string;
  readonly VITE_DEVELOPER_NAME?: string;
  readonly VITE_ERROR_REPORT_TOKEN?: string;
  readonly VITE_ERROR_REPORT_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
