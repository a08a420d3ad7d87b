// Addresses the preferences open in the system browser.

export const DOWNLOAD_PAGE = 'https://github.com/pavu-studio/pavu/releases/latest';

export const MAKER = {
  name: 'Pavu 工作室',
  links: [
    { label: '项目主页', url: 'https://github.com/pavu-studio/pavu' },
    { label: '问题反馈', url: 'https://github.com/pavu-studio/pavu/issues' },
    { label: '更新日志', url: 'https://github.com/pavu-studio/pavu/releases' },
  ],
} as const;
